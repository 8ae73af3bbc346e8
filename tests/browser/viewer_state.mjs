// Run in the page, in Chromium and Firefox alike: the open larger view as the page shows it.
export const viewState = () => {
    const view = document.getElementById('raravoz-view');
    const img = view?.querySelector('img');
    const r = img?.getBoundingClientRect();
    return {
        open: !!view?.open,
        modal: !!view?.matches(':modal'),
        label: view?.getAttribute('aria-label') ?? null,
        src: img?.src ?? null,
        alt: img?.alt ?? null,
        complete: !!img?.complete,
        loaded: !!img?.complete && img.naturalWidth > 0,
        naturalWidth: img?.naturalWidth ?? 0,
        naturalHeight: img?.naturalHeight ?? 0,
        rect: r ? {left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width,
                   height: r.height}
                : null,
        windowWidth: innerWidth,
        windowHeight: innerHeight,
        hash: location.hash,
        url: location.href,
        focusInside: !!view?.contains(document.activeElement),
        active: document.activeElement?.getAttribute('href') ?? null,
        caption: [...(view?.querySelectorAll('figcaption div') ?? [])].map((d) => d.textContent),
        buttons: [...(view?.querySelectorAll('button') ?? [])].map((x) => x.getAttribute('aria-label')),
    };
};
