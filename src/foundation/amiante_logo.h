#pragma once

// The regulatory asbestos symbol, an 800 x 800 RGBA PNG as standard base64 text on one line.
// The asbestos tool copies it unchanged into every logo record it makes.
extern const char LOGO_AMIANTE_B64[];
