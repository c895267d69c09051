#pragma once
// Z groups of the platform's textured batch, which the movie-clip render opens around the children it draws between
// tile rows. The engine cannot link the platform, so the platform installs an implementation here. Main thread only.

namespace kelo {

class IBatchGroups {
public:
    virtual ~IBatchGroups() {}
    virtual void BeginGroup() = 0;
    virtual void EndGroup() = 0;
};

// Null (the default): groups are not opened and items keep the order in which they are drawn.
void SetBatchGroups(IBatchGroups* groups);
IBatchGroups* GetBatchGroups();

}  // namespace kelo
