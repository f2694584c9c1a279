package com.corvanta.tavrel.api.common.http;

// A stand-in of the stream class of the same name, written from its serial form alone.
public class HttpParam extends com.corvanta.tavrel.api.common.Param {
    private static final long serialVersionUID = 1L;

    public HttpParam(HttpRequest parameter) {
        super(parameter);
    }
}
