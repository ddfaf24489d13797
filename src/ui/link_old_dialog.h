#pragma once

#include "api/staged_entry.h"
#include "ui/themed_dialog.h"

// The preview of linking old entries: the counts, the entries that cannot be linked, and the button that
// links the rest when there is any.
class LinkOldDialog : public ThemedDialog {
    Q_OBJECT
public:
    static constexpr int width = 620;

    LinkOldDialog(const BackfillResult& preview, QWidget* parent);
};
