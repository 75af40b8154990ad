#pragma once
// The capture components in one include.
#include "enum_media_type.h"
#include "errors.h"
#include "file_output.h"
#include "filter_graph.h"
#include "media_type_description.h"
#include "pin_list.h"
#include "property_pages.h"
#include "source_filter.h"
#include "stream_ending.h"
#include "stream_format.h"
#include "sys_dev_enum.h"
#include "video_window.h"
