/*
 * Turns a buffer size into display text.
 */
#include "ui/toolkit/rules/BufferSizeLabel.h"

#include <cstdio>

namespace zavrin
{

std::string formatBufferSizeLabel(int samples, double sampleRate)
{
    // Negated so that a NaN rate also takes the plain-number path.
    if (!(sampleRate > 0.0))
        return std::to_string(samples);
    char text[32];
    std::snprintf(text, sizeof text, "%d (%.1f ms)", samples, samples / sampleRate * 1000.0);
    return text;
}

} // namespace zavrin
