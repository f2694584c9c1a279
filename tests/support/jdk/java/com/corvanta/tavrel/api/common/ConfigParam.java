package com.corvanta.tavrel.api.common;

// A stand-in of the stream class of the same name, written from its serial form alone.
public class ConfigParam extends com.corvanta.tavrel.api.common.Param {
    private static final long serialVersionUID = 2L;

    public ConfigParam(String parameter) {
        super(parameter);
    }
}
