// The names of element types.
#include "elements/element.h"

// The numbers match the enum in element.h; those absent there, such as 20, 29 to 32, 89 or 104, go
// to the default.
const char* elementTypeNameOf(uint16_t type) {
    switch (type) {
        case 1: return "CELL_LIB_ELM";
        case 2: return "CELL_HEADER_ELM";
        case 3: return "LINE_ELM";
        case 4: return "LINE_STRING_ELM";
        case 5: return "GROUP_DATA_ELM";
        case 6: return "SHAPE_ELM";
        case 7: return "TEXT_NODE_ELM";
        case 8: return "DIG_SETDATA_ELM";
        case 9: return "DGNFIL_HEADER_ELM";
        case 10: return "LEV_SYM_ELM";
        case 11: return "CURVE_ELM";
        case 12: return "CMPLX_STRING_ELM";
        case 13: return "CONIC_ELM";
        case 14: return "CMPLX_SHAPE_ELM";
        case 15: return "ELLIPSE_ELM";
        case 16: return "ARC_ELM";
        case 17: return "TEXT_ELM";
        case 18: return "SURFACE_ELM";
        case 19: return "SOLID_ELM";
        case 21: return "BSPLINE_POLE_ELM";
        case 22: return "POINT_STRING_ELM";
        case 23: return "CONE_ELM";
        case 24: return "BSPLINE_SURFACE_ELM";
        case 25: return "BSURF_BOUNDARY_ELM";
        case 26: return "BSPLINE_KNOT_ELM";
        case 27: return "BSPLINE_CURVE_ELM";
        case 28: return "BSPLINE_WEIGHT_ELM";
        case 33: return "DIMENSION_ELM";
        case 34: return "SHAREDCELL_DEF_ELM";
        case 35: return "SHARED_CELL_ELM";
        case 36: return "MULTILINE_ELM";
        case 37: return "ATTRIBUTE_ELM";
        case 38: return "DGNSTORE_COMP";
        case 39: return "DGNSTORE_HDR";
        case 44: return "TYPE44_ELM";
        case 66: return "MICROSTATION_ELM";
        case 87: return "RASTER_HDR";
        case 88: return "RASTER_COMP";
        case 90: return "RASTER_REFERENCE_ELM";
        case 91: return "RASTER_REFERENCE_COMP";
        case 92: return "RASTER_HIERARCHY_ELM";
        case 93: return "RASTER_HIERARCHY_COMP";
        case 94: return "RASTER_FRAME_ELM";
        case 95: return "TABLE_ENTRY_ELM";
        case 96: return "TABLE_ELM";
        case 97: return "VIEW_GROUP_ELM";
        case 98: return "VIEW_ELM";
        case 99: return "LEVEL_MASK_ELM";
        case 100: return "REFERENCE_ATTACH_ELM";
        case 101: return "MATRIX_HEADER_ELM";
        case 102: return "MATRIX_INT_DATA_ELM";
        case 103: return "MATRIX_DOUBLE_DATA_ELM";
        case 105: return "MESH_HEADER_ELM";
        case 106: return "EXTENDED_ELM";
        case 107: return "EXTENDED_NONGRAPHIC_ELM";
        case 108: return "REFERENCE_OVERRIDE_ELM";
        case 110: return "NAMED_GROUP_HDR_ELM";
        case 111: return "NAMED_GROUP_COMPONENT_ELM";
        // Every return is a string literal, so callers can keep the pointer and never free it.
        default: return "??? element";
    }
}

// Only the type field is used; flags such as deleted or complex leave the name unchanged.
const char* elementTypeName(const ElementHeader& ehdr) { return elementTypeNameOf(ehdr.type); }
