// The panebridge shared library: its exported classes come whole from panebridge_widgets.
