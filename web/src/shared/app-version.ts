/** The page's version, shown in the header, the settings panel's ABOUT block and the help overlay. */
export const appVersion = '1.7.3';
