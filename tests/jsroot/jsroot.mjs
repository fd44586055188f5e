// jsroot.mjs - the pinned JSROOT of this folder, for scripts elsewhere in the repository (tools/draw.mjs):
// a bare 'jsroot' import resolves only from here.
export * from 'jsroot';
