#pragma once
// The geometric part of the document for the host's scenario commands and
// the tests (in-tree only): parts from and to files (io/VOKPrtPartFiles.h)
// and geometric features (features/VOKPrtShapeFeatures.h).
#include "VOKPrtPartFiles.h"
#include "VOKPrtShapeFeatures.h"
