/*
 * Keeps the kit's one shared state, built on the first call.
 */
#include "guikit/kit_state.h"

namespace kiv::gui {

KitState& kitState()
{
    static KitState state;
    return state;
}

} // namespace kiv::gui
