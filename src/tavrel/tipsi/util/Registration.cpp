#include "tavrel/tipsi/util/Registration.h"

namespace tavrel::tipsi::util {

Registration::~Registration() = default;

}  // namespace tavrel::tipsi::util
