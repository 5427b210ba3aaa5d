/*
 * Builds a form's panels and menus from tables of shapes. MakeControl creates one widget of the
 * right kind at its design place, and PlaceLeftToRight later goes over the finished controls with
 * the same table and makes room for wider texts. BuildMenu walks its rows once, keeping a stack of
 * open submenus and the current radio group. The widgets and menus are made as children of the
 * panel or menu they belong to, so Qt deletes them along with it.
 */
#include "FormTables.h"

#include "Widgets.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>

namespace {

QString text(std::string_view value) {
    // A string_view need not end in a null character, so its size is passed along.
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

// Design heights: buttons 25, fields and lists 21, check boxes 17 pixels,
// centred on the 41-pixel panel.
QRect designPlace(const ControlShape& shape) {
    // Each top is (41 - height) / 2: 8 for buttons, 12 for check boxes, 10 for the rest.
    switch (shape.kind) {
    case ControlKind::Button:
    case ControlKind::PictureButton:
        return {shape.left, 8, shape.width, 25};
    case ControlKind::CheckBox:
        return {shape.left, 12, shape.width, 17};
    default:
        return {shape.left, 10, shape.width, 21};
    }
}

QComboBox* makeList(const ControlShape& shape, QWidget* panel) {
    auto* list = new QComboBox(panel);
    // The detail must hold the list's entries; std::get throws std::bad_variant_access for another
    // alternative, the default one included.
    for (const std::string_view entry : std::get<std::span<const std::string_view>>(shape.detail)) {
        list->addItem(text(entry));
    }
    if (shape.kind == ControlKind::TextList) {
        list->setEditable(true);
        // Keeps a typed text from becoming a new entry when Enter is pressed.
        list->setInsertPolicy(QComboBox::NoInsert);
    }
    // The initial text has to match an entry exactly, case included. Otherwise findText gives -1
    // and the list starts with nothing selected.
    list->setCurrentIndex(list->findText(shape.text));
    return list;
}

QWidget* makeWidget(const ControlShape& shape, QWidget* panel) {
    switch (shape.kind) {
    case ControlKind::Button: {
        auto* button = new QPushButton(shape.text, panel);
        QFont bold = button->font();
        bold.setBold(true);
        button->setFont(bold);
        return button;
    }
    case ControlKind::PictureButton: {
        auto* button = new QToolButton(panel);
        button->setIcon(
            panel->style()->standardIcon(std::get<QStyle::StandardPixmap>(shape.detail)));
        return button;
    }
    case ControlKind::NumberField: {
        const auto& r = std::get<NumberRange>(shape.detail);
        auto* field = new NumberField(r.lower, r.upper, r.fallback, r.step, panel);
        // A text that is no number converts to 0, so 0 is what setValue then gets.
        field->setValue(QString(shape.text).toDouble());
        return field;
    }
    case ControlKind::TextField: {
        // As wide as its design place, not as wide as a line edit would be.
        auto* edit = new QLineEdit(shape.text, panel);
        edit->setMaximumWidth(shape.width);
        return edit;
    }
    case ControlKind::TextList:
    case ControlKind::ChoiceList:
        return makeList(shape, panel);
    case ControlKind::CheckBox:
        return new QCheckBox(shape.text, panel);
    }
    // MakeControl uses the result without a check, so a new ControlKind needs its own case above.
    return nullptr;
}

} // namespace

QWidget* MakeControl(const ControlShape& shape, QWidget* panel) {
    QWidget* control = makeWidget(shape, panel);
    control->setObjectName(shape.name);
    // The hint is dereferenced and must not be null.
    if (*shape.hint) {
        control->setToolTip(shape.hint);
    }
    control->setGeometry(designPlace(shape));
    return control;
}

// The two spans are matched by index, so `shapes` needs at least as many elements as `controls`,
// in the same order. Example: designs at left 8, width 50 and left 66, width 40 have a gap of 8.
// If the first control needs 70 pixels, it ends at 78 and the second moves to 86.
void PlaceLeftToRight(std::span<QWidget* const> controls, std::span<const ControlShape> shapes) {
    int designRight = 0;
    int right = 0;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        QRect place = designPlace(shapes[i]);
        const int gap = place.left() - designRight;
        // QRect::right() is the last pixel inside, hence the + 1. It is taken before the rectangle
        // changes, so that the next gap is measured in the design and not on the moved controls.
        designRight = place.right() + 1;
        place.moveLeft(std::max(place.left(), right + gap));
        place.setWidth(std::max(place.width(), controls[i]->sizeHint().width()));
        controls[i]->setGeometry(place);
        // A control with a maximum width keeps to it.
        right = controls[i]->geometry().right() + 1;
    }
}

std::vector<QAction*> BuildMenu(QMenu* root, std::span<const MenuItemShape> rows,
                                std::vector<QMenu*>& menus) {
    std::vector<QAction*> actions;
    // The last element is the menu that receives the next row. EndSubMenu rows must pair with
    // SubMenu rows, because popping `root` would leave no menu to add to.
    std::vector<QMenu*> open = {root};
    QActionGroup* group = nullptr; // the radio group the previous row joined
    for (const MenuItemShape& row : rows) {
        QMenu* menu = open.back();
        const bool radio = row.kind == MenuRowKind::Radio || row.kind == MenuRowKind::OptionalRadio;
        if (!radio) {
            // A row of another kind, a separator for instance, ends the group; two radio groups in
            // one menu need such a row between them.
            group = nullptr;
        }
        QAction* action = nullptr;
        switch (row.kind) {
        case MenuRowKind::SubMenu: {
            QMenu* submenu = menu->addMenu(row.caption);
            submenu->setObjectName(row.name);
            menus.push_back(submenu);
            open.push_back(submenu);
            action = submenu->menuAction();
            break;
        }
        case MenuRowKind::EndSubMenu:
            open.pop_back();
            break;
        case MenuRowKind::Separator:
            action = menu->addSeparator();
            break;
        default:
            action = menu->addAction(row.caption);
            action->setCheckable(row.kind != MenuRowKind::Item);
            // The first radio row fixes the policy for the whole group, so a run should not mix
            // Radio and OptionalRadio rows.
            if (radio && group == nullptr) {
                group = new QActionGroup(menu);
                group->setExclusionPolicy(row.kind == MenuRowKind::Radio
                                              ? QActionGroup::ExclusionPolicy::Exclusive
                                              : QActionGroup::ExclusionPolicy::ExclusiveOptional);
            }
            if (radio) {
                group->addAction(action);
            }
            break;
        }
        // A submenu's own action stays unnamed: the name is the submenu's.
        if (action != nullptr && row.kind != MenuRowKind::SubMenu) {
            action->setObjectName(row.name);
        }
        if (action != nullptr && *row.hint) {
            action->setStatusTip(row.hint);
        }
        // Pushed for an EndSubMenu row too, as null, so that index i here is row i of the table.
        actions.push_back(action);
    }
    return actions;
}
