import { lazy, useState, type ComponentType } from "react";

// A component whose code is a chunk of its own, loaded on first use or by
// preload(). Once loaded it renders at once, without suspending; one that
// rendered while loading stays the lazy one, so it is never remounted.
export interface Deferred<P> {
  (props: P): React.JSX.Element;
  preload(): Promise<void>;
}

export function deferred<P extends object>(load: () => Promise<ComponentType<P>>): Deferred<P> {
  let loaded: ComponentType<P> | null = null;
  let pending: Promise<void> | null = null;
  const preload = () =>
    (pending ??= load().then(
      (component) => {
        loaded = component;
      },
      (error: unknown) => {
        pending = null;
        throw error;
      },
    ));
  const Lazy = lazy(() => preload().then(() => ({ default: loaded as ComponentType<P> })));
  function Component(props: P) {
    const [Shown] = useState<ComponentType<P>>(() => loaded ?? (Lazy as unknown as ComponentType<P>));
    return <Shown {...props} />;
  }
  return Object.assign(Component, { preload });
}
