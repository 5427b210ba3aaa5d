#pragma once

#include <QStyle>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

class QAction;
class QMenu;
class QWidget;

// The kinds of control on a panel. The signal that counts as a control's
// change is its kind's: a button's click, a check box's toggle, a number
// field's or a list's text (for a choice list: its selected entry).
// A text field takes any text.
enum class ControlKind {
    Button,
    PictureButton,
    NumberField,
    TextList,
    ChoiceList,
    CheckBox,
    TextField
};

// Range and arrow step of a number field; a text that is no integer counts
// as `fallback`.
struct NumberRange {
    qint64 lower = 0;
    qint64 upper = 0;
    qint64 fallback = 0;
    qint64 step = 1;
};

// What a control of one kind needs beyond its texts: a number field's range,
// a list's entries, a picture button's picture.
using ControlDetail = std::variant<std::monostate, NumberRange, std::span<const std::string_view>,
                                   QStyle::StandardPixmap>;

// One control of a panel: its object name, kind, design place (left edge and
// width in pixels; the height and top follow from the kind), caption or
// initial text, hint and detail.
struct ControlShape {
    const char* name;
    ControlKind kind;
    int left;
    int width;
    const char* text = "";
    const char* hint = "";
    ControlDetail detail = {};
};

// Makes the control on `panel` (not yet placed; see PlaceLeftToRight).
QWidget* MakeControl(const ControlShape& shape, QWidget* panel);

// Puts the controls at their design places, left to right; a control whose
// text needs more room in the font at hand pushes the rest right, keeping
// the design gaps.
void PlaceLeftToRight(std::span<QWidget* const> controls, std::span<const ControlShape> shapes);

// The kinds of menu row. Consecutive radio rows of one menu form a group in
// which one item is always checked; in a group of optional radio rows the
// checked item may also be unchecked. Check and radio items change their
// mark themselves when clicked.
enum class MenuRowKind { Item, Check, Radio, OptionalRadio, Separator, SubMenu, EndSubMenu };

// One row of a menu: the rows between a SubMenu row and its EndSubMenu row
// are the items of that submenu. The hint shows in the status bar.
struct MenuItemShape {
    const char* name;
    MenuRowKind kind;
    const char* caption = "";
    const char* hint = "";
};

// Fills `root` from the rows; returns per row the action made for it (the
// submenu's own action for a SubMenu row, null for an EndSubMenu row) and
// adds every submenu made to `menus`.
std::vector<QAction*> BuildMenu(QMenu* root, std::span<const MenuItemShape> rows,
                                std::vector<QMenu*>& menus);
