// Our headers and another SDK's `typedef long long __int64;` in one
// translation unit, in either order (VOK_TYPEDEF_FIRST): both compile.
// VOK_ALL_HEADERS is a header that includes every installed one.
#include <type_traits>

#ifdef VOK_TYPEDEF_FIRST
typedef long long __int64;
#include VOK_ALL_HEADERS
#else
#include VOK_ALL_HEADERS
typedef long long __int64;
#endif

static_assert(std::is_same_v<__int64, long long>);
int main() { return 0; }
