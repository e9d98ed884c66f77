#pragma once
// The one export macro of the test kit library.
#define ExportedByVOKServicesRecorder __attribute__((visibility("default")))
