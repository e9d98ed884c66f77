#pragma once
// Former name of the services recorder, kept so that code written against it
// still builds: the class is VOKServicesRecorder (VOKServicesRecorder.h), like
// its library, CMake target (VOK::ServicesRecorder) and package component.
// New code uses VOKServicesRecorder; this header and the alias will go.
#include "VOKServicesRecorder.h"

// The former name of VOKServicesRecorder.
using VOKRecordingServices = VOKServicesRecorder;
