#pragma once
// The gearbox controller's first register bank: idle speeds at which the WK channel
// is released and engaged, the drive levels of WK and PRS, and the PWM limits and
// ramps of the seven solenoid channels.

#include <vector>

#include "config/Fields.h"
#include "forms/common/ConfigForm.h"

class TFGBXConfiguracion : public forms::ConfigForm {
    Q_OBJECT
public:
    TFGBXConfiguracion();

    // One edit of the bank: its field, its word, and whether it shows tenths of a per cent.
    struct Edit {
        const fields::NamedField* field;
        int word;
        bool percent;
        ui::SpinEdit* integer = nullptr;
        ui::FloatSpinEdit* decimal = nullptr;
        ui::Control* control() const
        {
            return percent ? static_cast<ui::Control*>(decimal) : static_cast<ui::Control*>(integer);
        }
    };
    // In the order of the bank's words (3 to 33, 35 to 40).
    std::vector<Edit> Edits;
    // The edit of a word, or null.
    ui::Control* EditOf(int word) const;

    void WriteDefaults() override;
};
