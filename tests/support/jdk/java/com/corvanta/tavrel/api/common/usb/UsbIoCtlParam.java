package com.corvanta.tavrel.api.common.usb;

// A stand-in of the stream class of the same name, written from its serial form alone.
public class UsbIoCtlParam extends com.corvanta.tavrel.api.common.Param {
    private static final long serialVersionUID = 1L;

    public UsbIoCtlParam(byte[] parameter) {
        super(parameter);
    }
}
