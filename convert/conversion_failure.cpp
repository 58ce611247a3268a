/*
 * Builds the failed SMPResults of the conversions. Two functions fill an SMPFailure of kind
 * notConverted, with a text or with two counts; a third passes on a system error, and naming puts
 * another path into a failure that exists already.
 */
#include "convert/conversion_failure.h"

SMPResult conversionRefusal(ConversionFailureKind kind, const char* file, const std::string& detail) {
    SMPFailure failure{SMPFailureKind::notConverted, file};
    failure.conversion.kind = kind;
    // An empty detail leaves the pointer null, which conversionMessage reads back as an empty
    // string.
    if (!detail.empty()) failure.conversion.detail = std::make_shared<const std::string>(detail);
    return SMPResult(failure, false);
}

SMPResult countedRefusal(ConversionFailureKind kind, const char* file, long long count, long long other) {
    SMPFailure failure{SMPFailureKind::notConverted, file};
    failure.conversion.kind = kind;
    failure.conversion.count = count;
    failure.conversion.other = other;
    return SMPResult(failure, false);
}

SMPResult conversionFailure(SMPFailureKind kind, const char* file, SMPOperation operation, int systemError) {
    return SMPResult({kind, file, operation, systemError}, false);
}

SMPResult naming(const SMPResult& result, const char* file) {
    if (result) return result;
    SMPFailure failure = result.failure();
    failure.path = file;
    // Keeps the reported state of the result, so only the path changes.
    return SMPResult(failure, result.reported());
}
