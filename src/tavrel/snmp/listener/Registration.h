// The handle of one registered REPORT listener. Dropping the handle leaves the listener
// registered; only cancel() removes it.
#pragma once

namespace tavrel::snmp::listener {

class Registration {
  public:
    virtual ~Registration() = default;

    // Removes that one listener; cancelling again changes nothing.
    virtual void cancel() = 0;

  protected:
    Registration() = default;
};

}  // namespace tavrel::snmp::listener
