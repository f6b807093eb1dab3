/*
 * Turns a quality level into its row of drawing settings.
 */
#include "engine/render/gl/RenderQuality.h"

#include <algorithm>
#include <array>

namespace tap {

QualitySettings qualitySettings(int level) {
    // The values fill QualitySettings in the order its fields are declared, so reordering those
    // fields means reordering every row.
    static const std::array<QualitySettings, 6> levels{{
        {0.5f, 0, 1, 0, 0, 0.25f, 8, 0, 0, 0},
        {0.75f, 512, 1, 30, 0, 0.5f, 8, 1, 0, 0},
        {1, 1024, 2, 45, 0, 0.75f, 8, 2, 0, 512},
        {1, 2048, 3, 60, 2, 1, 16, 3, 1, 1024},
        {1, 2048, 3, 80, 4, 1, 16, 3, 1, 1024},
        {1, 4096, 5, 100, 8, 1, 16, 4, 2, 1024},
    }};
    return levels[static_cast<size_t>(std::clamp(level, 0, 5))];
}

}  // namespace tap
