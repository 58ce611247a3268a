// The conversions' failures as the engine's results, made in one place.
// The file a result names is borrowed (SMPFailure::path): always a name the
// conversion's caller passed in, never one the conversion made, which goes
// in the detail.
#ifndef TESSAWELD_CONVERT_CONVERSION_FAILURE_H
#define TESSAWELD_CONVERT_CONVERSION_FAILURE_H

#include <string>

#include "smp/smp_failure.h"

// A refusal of file (null for none), with what its sentence adds.
SMPResult conversionRefusal(ConversionFailureKind kind, const char* file, const std::string& detail = std::string());

// A refusal of file whose sentence takes counts.
SMPResult countedRefusal(ConversionFailureKind kind, const char* file, long long count, long long other = 0);

// A failure of the system or of memory, as the reader's and writer's are.
SMPResult conversionFailure(SMPFailureKind kind, const char* file, SMPOperation operation, int systemError = 0);

// result, failed or not, with its failure naming file: for a failure whose
// name an object of the conversion's own holds, which goes with it.
SMPResult naming(const SMPResult& result, const char* file);

#endif
