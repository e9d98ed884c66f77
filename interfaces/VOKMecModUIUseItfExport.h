#pragma once
// The one export macro of the VOKMecModUIUseItf module: what carries it is the
// module's binary interface; everything else stays hidden.
#define ExportedByVOKMecModUIUseItf __attribute__((visibility("default")))
