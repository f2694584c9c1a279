package com.corvanta.tavrel.api.common;

// A stand-in of the stream class of the same name, written from its serial form alone.
public enum ResponseStatus { OK, NOT_SUPPORTED, ERROR }
