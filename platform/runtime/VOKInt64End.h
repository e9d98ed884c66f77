// No include guard: ends the region opened by VOKInt64Begin.h and gives
// `__int64` back the meaning it had before it.
#pragma pop_macro("__int64")
