#pragma once

// The about box's picture: a 192 x 174 PNG as standard base64 text, decoded only when shown.
extern const char INFO_LOGO_B64[];
