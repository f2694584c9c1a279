package com.corvanta.tavrel.api.common.pjl;

// A stand-in of the stream class of the same name, written from its serial form alone.
public class PjlParam extends com.corvanta.tavrel.api.common.Param {
    private static final long serialVersionUID = 1L;

    public PjlParam(String parameter) {
        super(parameter);
    }
}
