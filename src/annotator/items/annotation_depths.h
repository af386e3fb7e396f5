#pragma once

// Depth bands of the annotation scene: the photo at the bottom, the rendered plan above it,
// and the annotation items from ANNOTATION_DEPTH_FLOOR upwards. Only items at or above the
// floor count as annotations for the item limit and for the depth of new items.
inline constexpr double BACKGROUND_IMAGE_DEPTH = -100.0;
inline constexpr double PLAN_OVERLAY_DEPTH = -98.0;
inline constexpr double ANNOTATION_DEPTH_FLOOR = -97.0;
