package com.corvanta.tavrel.api.common.tipsi;

// A stand-in of the stream class of the same name, written from its serial form alone.
public class TipsiParam extends com.corvanta.tavrel.api.common.Param {
    private static final long serialVersionUID = 1L;

    public TipsiParam(com.corvanta.tavrel.api.common.tipsi.message.Message parameter) {
        super(parameter);
    }
}
