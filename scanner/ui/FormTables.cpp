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
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

// Design heights: buttons 25, fields and lists 21, check boxes 17 pixels,
// centred on the 41-pixel panel.
QRect designPlace(const ControlSpec& spec) {
    switch (spec.kind) {
    case ControlKind::Button:
    case ControlKind::PictureButton:
        return {spec.left, 8, spec.width, 25};
    case ControlKind::CheckBox:
        return {spec.left, 12, spec.width, 17};
    default:
        return {spec.left, 10, spec.width, 21};
    }
}

QComboBox* makeList(const ControlSpec& spec, QWidget* panel) {
    auto* list = new QComboBox(panel);
    for (const std::string_view entry : std::get<std::span<const std::string_view>>(spec.detail)) {
        list->addItem(text(entry));
    }
    if (spec.kind == ControlKind::TextList) {
        list->setEditable(true);
        list->setInsertPolicy(QComboBox::NoInsert);
    }
    list->setCurrentIndex(list->findText(spec.text));
    return list;
}

QWidget* makeWidget(const ControlSpec& spec, QWidget* panel) {
    switch (spec.kind) {
    case ControlKind::Button: {
        auto* button = new QPushButton(spec.text, panel);
        QFont bold = button->font();
        bold.setBold(true);
        button->setFont(bold);
        return button;
    }
    case ControlKind::PictureButton: {
        auto* button = new QToolButton(panel);
        button->setIcon(
            panel->style()->standardIcon(std::get<QStyle::StandardPixmap>(spec.detail)));
        return button;
    }
    case ControlKind::NumberField: {
        const auto& r = std::get<NumberRange>(spec.detail);
        auto* field = new NumberField(r.lower, r.upper, r.fallback, r.step, panel);
        field->setValue(QString(spec.text).toDouble());
        return field;
    }
    case ControlKind::TextField: {
        // As wide as its design place, not as wide as a line edit would be.
        auto* edit = new QLineEdit(spec.text, panel);
        edit->setMaximumWidth(spec.width);
        return edit;
    }
    case ControlKind::TextList:
    case ControlKind::ChoiceList:
        return makeList(spec, panel);
    case ControlKind::CheckBox:
        return new QCheckBox(spec.text, panel);
    }
    return nullptr;
}

} // namespace

QWidget* MakeControl(const ControlSpec& spec, QWidget* panel) {
    QWidget* control = makeWidget(spec, panel);
    control->setObjectName(spec.name);
    if (*spec.hint) {
        control->setToolTip(spec.hint);
    }
    control->setGeometry(designPlace(spec));
    return control;
}

void PlaceLeftToRight(std::span<QWidget* const> controls, std::span<const ControlSpec> specs) {
    int designRight = 0;
    int right = 0;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        QRect place = designPlace(specs[i]);
        const int gap = place.left() - designRight;
        designRight = place.right() + 1;
        place.moveLeft(std::max(place.left(), right + gap));
        place.setWidth(std::max(place.width(), controls[i]->sizeHint().width()));
        controls[i]->setGeometry(place);
        // A control with a maximum width keeps to it.
        right = controls[i]->geometry().right() + 1;
    }
}

std::vector<QAction*> BuildMenu(QMenu* root, std::span<const MenuItemSpec> rows,
                                std::vector<QMenu*>& menus) {
    std::vector<QAction*> actions;
    std::vector<QMenu*> open = {root};
    QActionGroup* group = nullptr; // the radio group the previous row joined
    for (const MenuItemSpec& row : rows) {
        QMenu* menu = open.back();
        const bool radio = row.kind == MenuRowKind::Radio || row.kind == MenuRowKind::OptionalRadio;
        if (!radio) {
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
        actions.push_back(action);
    }
    return actions;
}
