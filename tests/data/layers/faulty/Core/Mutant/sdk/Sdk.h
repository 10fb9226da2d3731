/* The plug-in interface. */
