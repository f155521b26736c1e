// Prints FFmpeg's configure arguments for exactly the components the media library uses
// (MediaComponents.h). scripts/static-deps.sh compiles it with the build machine's compiler, before
// any FFmpeg exists, to configure the static FFmpeg with: the list is kept in one place.

#include "MediaComponents.h"

#include <cstdio>

int main()
{
    std::printf ("%s\n", MediaComponents::configureArguments().c_str());
    return 0;
}
