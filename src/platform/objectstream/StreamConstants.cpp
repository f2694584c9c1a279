#include "platform/objectstream/StreamConstants.h"

namespace platform::objectstream {

std::string_view typeCodeName(std::uint8_t code) noexcept {
    switch (code) {
        case TC_NULL:
            return "TC_NULL";
        case TC_REFERENCE:
            return "TC_REFERENCE";
        case TC_CLASSDESC:
            return "TC_CLASSDESC";
        case TC_OBJECT:
            return "TC_OBJECT";
        case TC_STRING:
            return "TC_STRING";
        case TC_ARRAY:
            return "TC_ARRAY";
        case TC_CLASS:
            return "TC_CLASS";
        case TC_BLOCKDATA:
            return "TC_BLOCKDATA";
        case TC_ENDBLOCKDATA:
            return "TC_ENDBLOCKDATA";
        case TC_RESET:
            return "TC_RESET";
        case TC_BLOCKDATALONG:
            return "TC_BLOCKDATALONG";
        case TC_EXCEPTION:
            return "TC_EXCEPTION";
        case TC_LONGSTRING:
            return "TC_LONGSTRING";
        case TC_PROXYCLASSDESC:
            return "TC_PROXYCLASSDESC";
        case TC_ENUM:
            return "TC_ENUM";
        default:
            return "an invalid type code";
    }
}

}  // namespace platform::objectstream
