#pragma once

// Every control class of the toolkit, for code that works with many of them.

#include "ui/button.h"
#include "ui/color_palette.h"
#include "ui/combo.h"
#include "ui/container.h"
#include "ui/control.h"
#include "ui/edit.h"
#include "ui/label.h"
#include "ui/list.h"
#include "ui/menu.h"
#include "ui/slider.h"
