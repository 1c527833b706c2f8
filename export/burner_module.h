#pragma once

// The burner's data module: created right after the data module, in the running instance
// only. It will own the disc drive access of the burn window.
class TDM2 {
public:
    TDM2() = default;
};
