#pragma once

// The "zavrin" word mark of the header logo, as SVG path data in logo units (x 17.88 to 150.05,
// y 5.8 to 20.21). Drawn once from the glyph outlines of the embedded Geist Bold face: each letter
// scaled to the box's height, then widened 1.75 times (an extended cut reads better at 14 units
// high than wide letter spacing) and the letters set at equal gaps across the box's width; the
// outlines are written out with absolute move, line, quadratic and close commands ("zav" in the
// first string, "rin" in the second). Geist is under the SIL Open Font License, as the embedded
// fonts are.

namespace zavrin::ui
{

inline constexpr const char* kLogoWordmarkPathA =
    "M17.88 19.97L17.88 17.66L28.01 11.65L18.30 11.65L18.30 9.45L34.21 9.45L34.21 11.77L23.90 17.78"
    "L34.47 17.78L34.47 19.97ZM49.84 20.21Q46.97 20.21 45.17 19.45Q43.39 18.70 43.39 17.34"
    "Q43.39 15.95 44.93 15.19Q46.45 14.44 49.44 14.08L55.39 13.42Q55.39 11.36 52.26 11.36"
    "Q49.41 11.36 48.90 12.87L43.70 12.73Q44.23 11.00 46.43 10.11Q48.65 9.22 52.26 9.22"
    "Q56.37 9.22 58.45 10.34Q60.54 11.47 60.54 13.61L60.54 17.21Q60.54 17.66 60.80 17.81"
    "Q61.04 17.95 61.57 17.95L62.08 17.95L62.08 19.97Q61.85 20.01 61.31 20.05Q60.78 20.09 60.26 20.09"
    "Q58.86 20.09 57.74 19.75Q56.62 19.41 56.28 18.46L56.21 18.36Q55.51 19.21 53.87 19.71"
    "Q52.22 20.21 49.84 20.21ZM51.09 18.19Q53.01 18.19 54.20 17.54Q55.39 16.89 55.39 15.77"
    "L55.39 15.26L51.19 15.77Q48.69 16.05 48.69 17.07Q48.69 18.19 51.09 18.19ZM77.71 19.97L70.99 9.45"
    "L76.38 9.45L80.74 17.01L85.06 9.45L90.47 9.45L83.70 19.97Z";

inline constexpr const char* kLogoWordmarkPathB =
    "M99.39 19.97L99.39 9.45L104.27 9.45L104.39 11.55Q104.95 10.45 106.02 9.95"
    "Q107.09 9.45 108.77 9.45L110.45 9.45L110.45 11.89L108.77 11.89Q106.60 11.89 105.56 12.39"
    "Q104.53 12.89 104.53 14.07L104.53 19.97ZM119.36 8.16L119.36 5.80L124.68 5.80L124.68 8.16Z"
    "M119.47 19.97L119.47 9.45L124.63 9.45L124.63 19.97ZM133.60 19.97L133.60 9.45L138.24 9.45"
    "L138.34 11.20Q139.09 10.12 140.53 9.67Q141.98 9.22 143.80 9.22Q146.78 9.22 148.42 10.30"
    "Q150.05 11.38 150.05 13.20L150.05 19.97L144.91 19.97L144.91 14.18Q144.91 12.93 144.29 12.24"
    "Q143.70 11.55 142.09 11.55Q140.46 11.55 139.60 12.24Q138.75 12.93 138.75 14.18L138.75 19.97Z";

} // namespace zavrin::ui
