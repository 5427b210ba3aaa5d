#pragma once

// Everything of the scanner that needs no window.
#include <belvane/arguments.h>
#include <belvane/color.h>
#include <belvane/device_advice.h>
#include <belvane/error.h>
#include <belvane/files.h>
#include <belvane/hackrf_sweep.h>
#include <belvane/locations.h>
#include <belvane/number_format.h>
#include <belvane/peaks.h>
#include <belvane/picture_names.h>
#include <belvane/process.h>
#include <belvane/readouts.h>
#include <belvane/recording.h>
#include <belvane/scan_export.h>
#include <belvane/scan_file.h>
#include <belvane/settings.h>
#include <belvane/sweep_check.h>
#include <belvane/waterfall.h>
