#pragma once
// The root view controller: on the desktop the window is the view, so it only answers the orientation queries.
#include <cstdint>

class RootViewController {
public:
    void LoadView() {}
    void ViewDidLoad() {}
    void DidReceiveMemoryWarning() {}
    void ViewDidUnload() {}
    // All four orientations.
    uint32_t SupportedInterfaceOrientations() const { return 30; }
    bool ShouldAutorotate() const { return true; }
    // Landscape left and right (3 and 4) only.
    bool ShouldAutorotateToInterfaceOrientation(int32_t orientation) const {
        return orientation == 3 || orientation == 4;
    }
    void WillRotateToInterfaceOrientation(int32_t, double) {}
};
