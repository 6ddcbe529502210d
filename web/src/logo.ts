// The light logo: the application icon's own SVG (icons/app-icon.svg), byte
// for byte, served as "logo-light".
export { default as logoLight } from "../../icons/app-icon.svg";
