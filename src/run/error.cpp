#include "run/error.h"

namespace dovo {

std::string_view kind_name(OperationalErrorKind kind) {
    switch (kind) {
        case OperationalErrorKind::Configuration: return "configuration";
        case OperationalErrorKind::Discovery: return "discovery";
        case OperationalErrorKind::Read: return "read";
        case OperationalErrorKind::Parse: return "parse";
        case OperationalErrorKind::Normalization: return "normalization";
        case OperationalErrorKind::Baseline: return "baseline";
        case OperationalErrorKind::Output: return "output";
        case OperationalErrorKind::Internal: return "internal";
    }
    return "internal";
}

}  // namespace dovo
