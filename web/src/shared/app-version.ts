import { version } from '../../package.json';

/** The page's version, shown in the header, the settings panel's ABOUT block and the help overlay: the package's own. */
export const appVersion: string = version;
