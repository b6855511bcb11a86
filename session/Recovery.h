#pragma once
// Keeps a tuner's edits across a pulled cable: before a station's configuration is read
// again (or replaced by its defaults), the values that doing so would lose go to a
// recovery file first, once for each set of them.

#include <cstdint>
#include <string>

namespace session {

class SessionView;

class Recovery {
public:
    explicit Recovery(SessionView& view) : view_(view) {}

    // Values that reading `station` again would lose and no recovery file holds yet: of
    // that station, the ones its unit never confirmed (an edit whose sending the link cut
    // off may equal the saved value, when the unit took another since); of the other
    // station, the ones neither saved nor confirmed by its unit (the read forgets the
    // file the image was saved to, not the other station's values).
    bool ValuesAtRisk(int station) const;
    // The station's part of the image is about to be replaced by its unit's: the values
    // at risk go to a file, and the user is told where (or that they could not be kept).
    void KeepUnsavedChanges(int station);
    // The station's parts of the image are what the unit holds: read by a complete
    // download, or every change sent and read back.
    void KeepAsConfirmed(int station);
    // Called on a station's on-line tick once its changes of this tick went out: the whole
    // part once nothing is pending on a downloaded image, else the values read back since
    // the last tick.
    void NoteConfirmedImage(int station);
    // A complete download: what the last recovery file holds is no longer needed.
    void ForgetRecoveryFile() { inRecoveryFile_.clear(); }

    // The image (the parts a settings file holds) as the last recovery file since the
    // last complete download holds it, and as the units last confirmed it.
    const std::string& ImageInRecoveryFile() const { return inRecoveryFile_; }
    const std::string& ImageAsConfirmed() const { return asConfirmed_; }

private:
    SessionView& view_;
    std::string inRecoveryFile_;
    std::string asConfirmed_;
    // Each station's part of the image and its pending marks at its last on-line tick.
    struct LastTick {
        std::string bytes, pending;
        uint32_t invalidations = 0;
    };
    LastTick lastTick_[2];
};

} // namespace session
