#include "platform/ScrollBars.h"

#include <cstdlib>

namespace platform {

void KeepScrollBarsShown() {
    setenv("GTK_OVERLAY_SCROLLING", "0", /*overwrite=*/0);
}

}  // namespace platform
