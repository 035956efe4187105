// ActionHelper.java — finds and runs the entry point of a Java action.
//
// An entry point is "<class>.<method>": a public static method of the class that takes the
// ActionContextWrapper and answers "Success", "Failed", "Rollback" or "UnsupportedType". The
// class is loaded from the action's class path (host paths joined with File.pathSeparator)
// through a class loader kept per class path, so an action's archives are opened once per
// process and its classes keep their static state between runs. A loader that could not find
// the class is dropped, so a later run sees archives that were missing before.
package com.quenex.setup.actionexecutor;

import java.io.File;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.net.URL;
import java.net.URLClassLoader;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

public final class ActionHelper {
    private static final Map<String, ClassLoader> loaders = new HashMap<>();
    private static final Map<String, Method> entryPoints = new HashMap<>();

    private ActionHelper() {
    }

    /**
     * Runs the entry point with the context and returns its answer (null when it answers none).
     * Whatever the action throws passes through unchanged.
     */
    public static String run(ActionContextWrapper context, String classPath, String entryPoint) throws Exception {
        Method method = entryPoint(classPath, entryPoint);
        try {
            Object answer = method.invoke(null, context);
            return answer == null ? null : answer.toString();
        } catch (InvocationTargetException e) {
            Throwable cause = e.getCause();
            if (cause instanceof Exception) {
                throw (Exception) cause;
            }
            if (cause instanceof Error) {
                throw (Error) cause;
            }
            throw e;
        }
    }

    private static synchronized Method entryPoint(String classPath, String entryPoint) throws Exception {
        String key = classPath + File.pathSeparator + File.pathSeparator + entryPoint;
        Method method = entryPoints.get(key);
        if (method != null) {
            return method;
        }
        int dot = entryPoint.lastIndexOf('.');
        if (dot <= 0 || dot == entryPoint.length() - 1) {
            throw new IllegalArgumentException("Entry point is not <class>.<method>: " + entryPoint);
        }
        Class<?> type;
        try {
            type = Class.forName(entryPoint.substring(0, dot), true, loader(classPath));
        } catch (ClassNotFoundException | LinkageError e) {
            // The loader gives up for good on an archive it could not open; an archive put in
            // place later gets a new loader.
            loaders.remove(classPath);
            throw e;
        }
        method = type.getMethod(entryPoint.substring(dot + 1), ActionContextWrapper.class);
        if (!Modifier.isStatic(method.getModifiers())) {
            throw new IllegalArgumentException("Entry point is not static: " + entryPoint);
        }
        entryPoints.put(key, method);
        return method;
    }

    private static ClassLoader loader(String classPath) throws Exception {
        ClassLoader loader = loaders.get(classPath);
        if (loader == null) {
            List<URL> urls = new ArrayList<>();
            for (String entry : classPath.split(File.pathSeparator)) {
                if (!entry.isEmpty()) {
                    urls.add(new File(entry).toURI().toURL());
                }
            }
            loader = new URLClassLoader(urls.toArray(new URL[0]), ActionHelper.class.getClassLoader());
            loaders.put(classPath, loader);
        }
        return loader;
    }
}
