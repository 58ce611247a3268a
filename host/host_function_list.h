// The host's exported operations that the plug-in knows, in the order in
// which they are looked up, and the signatures of the six that it calls.
// Both the plug-in's host function table and the host stand-in are generated
// from this one list. Includes nothing, so any side of the boundary can use it.
#ifndef TESSAWELD_HOST_FUNCTION_LIST_H
#define TESSAWELD_HOST_FUNCTION_LIST_H

// Operations that are bound but never called are kept as plain addresses.
typedef void (*HostProc)();

// The six operations the plug-in calls. Their results are not used, except
// for the dialogs, which return 1 when the user chose a name and 0 when the
// user cancelled. Path buffers hold 512 bytes; the size is not passed.
typedef void (*ZtGetVersionFn)(int* major, int* minor, int* third);
typedef void (*ZtShowLogTabFn)();
// Shared by ztLogText and ztMessageBox, which differ only in where the text goes. No length is
// passed, so the text ends at its first zero byte. The log stream hands over the characters of a
// local string, which are gone once its sync returns, so a receiver that wants the text later must
// copy it. logText and showMessage test the table entry for null before calling through this type.
// A list entry given this type gets no generated stub: it also needs a definition written out in
// hoststandin/exports.cpp, or the type check there does not compile.
typedef void (*ZtTextFn)(const char* text);
typedef int (*ZtFileDialogFn)(const char* title, const char* second,
                              const char* filter, char* path);

enum { hostPathBufferSize = 512 };

// X(name, type) for every host export, in look-up order.
#define GLZT_HOST_FUNCTIONS(X) \
    X(ztGetVersionOfGyroLumenZT, ZtGetVersionFn) \
    X(ztGetGyroLumenZTPath, HostProc) \
    X(ztGetPluginsPath, HostProc) \
    X(ztShowLogPane, HostProc) \
    X(ztShowLogTab, ZtShowLogTabFn) \
    X(ztLogText, ZtTextFn) \
    X(ztMessageBox, ZtTextFn) \
    X(ztYesNoMessageBox, HostProc) \
    X(ztGetIntegerInput, HostProc) \
    X(ztGetFloatInput, HostProc) \
    X(ztGetTextInput, HostProc) \
    X(ztGetOpenFileName, ZtFileDialogFn) \
    X(ztGetSaveFileName, ZtFileDialogFn) \
    X(ztUpdateActiveWindow, HostProc) \
    X(ztShowBusyCursor, HostProc) \
    X(ztStopBusyCursor, HostProc) \
    X(ztCloseAllPlots, HostProc) \
    X(ztPlotPoints, HostProc) \
    X(ztAddPointsToPlot, HostProc) \
    X(ztPlotLine, HostProc) \
    X(ztAddLineToPlot, HostProc) \
    X(ztPlotBars, HostProc) \
    X(ztAddBarsToPlot, HostProc) \
    X(ztShowPlotAtPosition, HostProc) \
    X(ztResizePlot, HostProc) \
    X(ztSetBarPlotXAxisCategories, HostProc) \
    X(ztSetPlotXAxisRange, HostProc) \
    X(ztSetPlotYAxisRange, HostProc) \
    X(ztSetPlotXAxisTitle, HostProc) \
    X(ztSetPlotYAxisTitle, HostProc) \
    X(ztSetPlotXAxisProperties, HostProc) \
    X(ztSetPlotYAxisProperties, HostProc) \
    X(ztSetPlotTitle, HostProc) \
    X(ztSetPlotMarkerSizeAndColor, HostProc) \
    X(ztSetPlotLineSizeAndColor, HostProc) \
    X(ztSetPlotBarColors, HostProc) \
    X(ztSetPlotFontSizes, HostProc) \
    X(ztShowPlotLegend, HostProc) \
    X(ztSetPlotColorTheme, HostProc) \
    X(ztGetNumberOfDocsInWorkspace, HostProc) \
    X(ztGetDocumentType, HostProc) \
    X(ztGetDocumentTypeName, HostProc) \
    X(ztGetIDOfCurrentDocument, HostProc) \
    X(ztSetAsCurrentDocument, HostProc) \
    X(ztCalculateIAMatrix, HostProc) \
    X(ztGetTRFParametersFromVolumeToolsDlg, HostProc) \
    X(ztGetHeaderOfCurrentFMR, HostProc) \
    X(ztSetHeaderOfCurrentFMR, HostProc) \
    X(ztGetSTCFloatDataOfCurrentFMR, HostProc) \
    X(ztGetSTCIntDataOfCurrentFMR, HostProc) \
    X(ztGetSTCDataOfCurrentFMR, HostProc) \
    X(ztSaveFMR, HostProc) \
    X(ztSaveFMRAndSTC, HostProc) \
    X(ztGetScannerPositionHeaderOfCurrentFMR, HostProc) \
    X(ztSetScannerPositionHeaderOfCurrentFMR, HostProc) \
    X(ztGetHeaderOfCurrentDMR, HostProc) \
    X(ztSetHeaderOfCurrentDMR, HostProc) \
    X(ztGetDWIFloatDataOfCurrentDMR, HostProc) \
    X(ztGetDWIIntDataOfCurrentDMR, HostProc) \
    X(ztGetDWIDataOfCurrentDMR, HostProc) \
    X(ztConvertDWIFormatOfCurrentDMR, HostProc) \
    X(ztSaveDMR, HostProc) \
    X(ztSaveDMRAndDWI, HostProc) \
    X(ztGetMAPOfCurrentFMR, HostProc) \
    X(ztSetMAPParametersOfCurrentFMR, HostProc) \
    X(ztDeleteMAPsOfCurrentFMR, HostProc) \
    X(ztLoadMAPsToCurrentFMR, HostProc) \
    X(ztSaveMAPsOfCurrentFMR, HostProc) \
    X(ztCreateMAPForCurrentFMR, HostProc) \
    X(ztGetCurrentVMR, HostProc) \
    X(ztGetMainHeaderOfCurrentVMR, HostProc) \
    X(ztSetMainHeaderOfCurrentVMR, HostProc) \
    X(ztGetScannerPositionHeaderOfCurrentVMR, HostProc) \
    X(ztSetScannerPositionHeaderOfCurrentVMR, HostProc) \
    X(ztGetPastTransformationsHeaderOfCurrentVMR, HostProc) \
    X(ztSetPastTransformationsHeaderOfCurrentVMR, HostProc) \
    X(ztReframeCurrentVMR, HostProc) \
    X(ztGetCrossPositionOfCurrentVMR, HostProc) \
    X(ztGetV16OfCurrentVMR, HostProc) \
    X(ztLoadV16ToCurrentVMR, HostProc) \
    X(ztSaveV16OfCurrentVMR, HostProc) \
    X(ztDetachV16FromCurrentVMR, HostProc) \
    X(ztConvertV16ToVMR, HostProc) \
    X(ztGetNRVMPsOfCurrentVMR, HostProc) \
    X(ztGetNRVMPOfCurrentVMR, HostProc) \
    X(ztSetNRVMPParametersOfCurrentVMR, HostProc) \
    X(ztLoadNRVMPsToCurrentVMR, HostProc) \
    X(ztAddNRVMPsToCurrentVMR, HostProc) \
    X(ztSaveNRVMPsOfCurrentVMR, HostProc) \
    X(ztCreateNRVMPsForCurrentVMR, HostProc) \
    X(ztDeleteNRVMPsOfCurrentVMR, HostProc) \
    X(ztDeleteNRVMPMap, HostProc) \
    X(ztSetNRVMPsParamsDisplayRange, HostProc) \
    X(ztGetARVMPsOfCurrentVMR, HostProc) \
    X(ztGetARVMPOfCurrentVMR, HostProc) \
    X(ztSetARVMPParametersOfCurrentVMR, HostProc) \
    X(ztLoadARVMPsToCurrentVMR, HostProc) \
    X(ztSaveARVMPsOfCurrentVMR, HostProc) \
    X(ztCreateARVMPsForCurrentVMR, HostProc) \
    X(ztDeleteARVMPsOfCurrentVMR, HostProc) \
    X(ztLinkVTCToCurrentVMR, HostProc) \
    X(ztCreateVTCForCurrentVMR, HostProc) \
    X(ztGetHeaderOfVTCOfCurrentVMR, HostProc) \
    X(ztSetHeaderOfVTCOfCurrentVMR, HostProc) \
    X(ztGetVTCOfCurrentVMR, HostProc) \
    X(ztGetVTCFloatDataOfCurrentVMR, HostProc) \
    X(ztGetVTCIntDataOfCurrentVMR, HostProc) \
    X(ztSetVTCParametersOfCurrentVMR, HostProc) \
    X(ztSaveVTCOfCurrentVMR, HostProc) \
    X(ztClearMultiVTCAnalysis, HostProc) \
    X(ztAddVTCRefForMultiVTCAnalysis, HostProc) \
    X(ztGetVoxelTimeCourseOfVTC, HostProc) \
    X(ztGetVoxelTimeCourseOfVTCs, HostProc) \
    X(ztGetVoxelCoordsTimeCourseOfVTC, HostProc) \
    X(ztGetVoxelCoordsTimeCourseOfVTCs, HostProc) \
    X(ztGetGLMOfCurrentVMR, HostProc) \
    X(ztGetGLMContrastsOfCurrentVMR, HostProc) \
    X(ztLoadMaskToCurrentVMR, HostProc) \
    X(ztGetMaskOfCurrentVMR, HostProc) \
    X(ztGetScene, HostProc) \
    X(ztLoadSRF, HostProc) \
    X(ztAddSRF, HostProc) \
    X(ztRemoveCurrentSRF, HostProc) \
    X(ztGetCurrentSRF, HostProc) \
    X(ztReleaseSRFAccess, HostProc) \
    X(ztSaveCurrentSRF, HostProc) \
    X(ztSetCurrentSRF, HostProc) \
    X(ztLinkMTCToCurrentSRF, HostProc) \
    X(ztGetMTCOfCurrentSRF, HostProc) \
    X(ztSetMTCParametersOfCurrentSRF, HostProc) \
    X(ztCreateMTCForCurrentSRF, HostProc) \
    X(ztSaveMTCOfCurrentSRF, HostProc) \
    X(ztClearMultiMTCRefsOfCurrentSRF, HostProc) \
    X(ztAddMultiMTCRefToCurrentSRF, HostProc) \
    X(ztGetVertexTimeCourseOfMTC, HostProc) \
    X(ztGetVertexTimeCourseOfAllMTCs, HostProc) \
    X(ztGetSMPsOfCurrentSRF, HostProc) \
    X(ztGetSMPOfCurrentSRF, HostProc) \
    X(ztSetSMPParametersOfCurrentSRF, HostProc) \
    X(ztLoadSMPsToCurrentSRF, HostProc) \
    X(ztSaveSMPsOfCurrentSRF, HostProc) \
    X(ztCreateSMPForCurrentSRF, HostProc) \
    X(ztDeleteSMPsOfCurrentSRF, HostProc) \
    X(ztOverlaySMPsOnSRF, HostProc) \
    X(ztGetSSMOfCurrentSRF, HostProc) \
    X(ztLoadSSMToCurrentSRF, HostProc) \
    X(ztSaveSSMOfCurrentSRF, HostProc) \
    X(ztCreateSSMForCurrentSRF, HostProc) \
    X(ztDeleteSSMOfCurrentSRF, HostProc) \
    X(ztClearProtocol, HostProc) \
    X(ztLoadProtocol, HostProc) \
    X(ztSaveProtocol, HostProc) \
    X(ztGetProtocol, HostProc) \
    X(ztSetProtocol, HostProc) \
    X(ztGetProtocolCondition, HostProc) \
    X(ztAddProtocolCondition, HostProc) \
    X(ztAddProtocolConditionInterval, HostProc) \
    X(ztClearDesignMatrix, HostProc) \
    X(ztAddPredictor, HostProc) \
    X(ztSetPredictorValuesFromCondition, HostProc) \
    X(ztSetPredictorValuesFromConditionName, HostProc) \
    X(ztApplyTwoGammaHRFToPredictor, HostProc) \
    X(ztApplyTwoGammaHRFToPredictorWithName, HostProc) \
    X(ztApplyBoyntonHRFToPredictor, HostProc) \
    X(ztApplyBoyntonHRFToPredictorWithName, HostProc) \
    X(ztGetPredictor, HostProc) \
    X(ztGetPredictorByName, HostProc) \
    X(ztLoadSingleStudyGLMDesignMatrix, HostProc) \
    X(ztSaveSingleStudyGLMDesignMatrix, HostProc) \
    X(ztLoadVOIs, HostProc) \
    X(ztSaveVOIs, HostProc) \
    X(ztGetVOIs, HostProc) \
    X(ztGetVOI, HostProc) \
    X(ztLoadPOIs, HostProc) \
    X(ztSavePOIs, HostProc) \
    X(ztGetPOIs, HostProc) \
    X(ztGetPOI, HostProc) \
    X(ztGetStringParameter, HostProc) \
    X(ztGetIntParameter, HostProc) \
    X(ztGetFloatParameter, HostProc) \
    X(ztSetStringParameter, HostProc) \
    X(ztSetIntParameter, HostProc) \
    X(ztSetFloatParameter, HostProc) \
    X(ztGetDlgStringParameter, HostProc) \
    X(ztGetDlgIntegerParameter, HostProc) \
    X(ztGetDlgFloatParameter, HostProc) \
    X(ztSetDlgStringOutputParameter, HostProc) \
    X(ztSetDlgIntegerOutputParameter, HostProc) \
    X(ztSetDlgFloatOutputParameter, HostProc) \
    X(ztLaunchICADialog, HostProc)

#endif
