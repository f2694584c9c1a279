// A handle on something registered (a channel's readiness interest, an answer collection) whose
// one operation ends it.
#pragma once

namespace tavrel::tipsi::util {

class Registration {
  public:
    virtual ~Registration();
    // Ends the registration; calling it again does nothing.
    virtual void cancel() = 0;

  protected:
    Registration() = default;
    Registration(const Registration&) = default;
    Registration& operator=(const Registration&) = default;
};

}  // namespace tavrel::tipsi::util
