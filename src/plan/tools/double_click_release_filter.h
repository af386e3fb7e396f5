#pragma once

// For tools that create one object per left release: a double click sends press, release,
// double click, release, and its closing release must not add a second object on the first.
// The tool reports its presses and double clicks, and asks at each release.
class DoubleClickReleaseFilter
{
public:
    // A press of its own starts a new click (a double click replaces its second press).
    void on_press() { release_ends_double_click_ = false; }
    void on_double_click() { release_ends_double_click_ = true; }
    // True for the release that ends a double click; it is consumed.
    bool release_ends_double_click()
    {
        const bool ends = release_ends_double_click_;
        release_ends_double_click_ = false;
        return ends;
    }

private:
    bool release_ends_double_click_ = false;
};
