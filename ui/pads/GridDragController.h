#pragma once

// The drag that reorders pads of a grid. Until pads can be dragged it only counts what it is asked to
// do, so the window's calls can be checked; no drag is ever active.
class GridDragController
{
public:
    // Advances the drag animation by 1/30 s.
    void tick() { ++tickCount; }
    void cancel() { ++cancelCount; }
    // The slot the dragged pad lands in; negative when no drag was active.
    int release()
    {
        ++releaseCount;
        return -1;
    }

    int tickCount = 0;
    int cancelCount = 0;
    int releaseCount = 0;
};
